/*
 * Holds the factory info and a list of registered class records, each pairing a PClassInfo2 with a
 * creation function and an opaque context pointer. registerClass appends records in call order,
 * and those positions are the indices the host sees. Every index-based info query goes through
 * _entryAt, which bounds-checks against that list, while createInstance scans it by class ID. The
 * object counts its own references from one and deletes itself when the count reaches zero. It
 * also keeps a reference on whatever host context setHostContext last received, until the context
 * is replaced or the factory is destroyed.
 */
#include "vst3/ClassFactory.h"

#include <cstring>

namespace Steinberg
{
namespace Vst
{
namespace ziru
{

ClassFactory* gClassFactory = nullptr;

ClassFactory::ClassFactory(const PFactoryInfo& info) : factoryInfo_(info) {}

ClassFactory::~ClassFactory()
{
  // Clears the global only if it points at this object, so destroying another factory leaves the
  // pointer alone.
  if (gClassFactory == this)
    gClassFactory = nullptr;
  if (hostContext_)
    hostContext_->release();
}

// Duplicate class IDs are accepted, but createInstance only ever uses the first of them.
bool ClassFactory::registerClass(const PClassInfo2* info, CreateFunction createFunc, void* context)
{
  if (!info || !createFunc)
    return false;
  ClassEntry entry;
  entry.info = *info;
  entry.createFunc = createFunc;
  entry.context = context;
  classes_.push_back(entry);
  return true;
}

tresult PLUGIN_API ClassFactory::queryInterface(const TUID iid, void** obj)
{
  if (!obj)
    return kInvalidArgument;
  // All four IDs resolve to the same pointer, because IPluginFactory3 derives in turn from
  // IPluginFactory2, IPluginFactory and FUnknown.
  if (FUnknownPrivate::iidEqual(iid, IPluginFactory3::iid) ||
      FUnknownPrivate::iidEqual(iid, IPluginFactory2::iid) ||
      FUnknownPrivate::iidEqual(iid, IPluginFactory::iid) ||
      FUnknownPrivate::iidEqual(iid, FUnknown::iid))
  {
    addRef();
    *obj = static_cast<IPluginFactory3*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

uint32 PLUGIN_API ClassFactory::addRef()
{
  return ++refCount_;
}

uint32 PLUGIN_API ClassFactory::release()
{
  // The count starts at 1, so the first release without a matching addRef deletes a freshly built
  // factory.
  uint32 remaining = --refCount_;
  if (remaining == 0)
    delete this;
  return remaining;
}

tresult PLUGIN_API ClassFactory::getFactoryInfo(PFactoryInfo* info)
{
  if (!info)
    return kInvalidArgument;
  std::memcpy(info, &factoryInfo_, sizeof(PFactoryInfo));
  return kResultOk;
}

int32 PLUGIN_API ClassFactory::countClasses()
{
  return static_cast<int32>(classes_.size());
}

const ClassFactory::ClassEntry* ClassFactory::_entryAt(int32 index) const
{
  // Negative and past-end indices both give null. For example, with two classes indices 0 and 1
  // succeed and 2 gives null, which the callers report as kInvalidArgument.
  if (index < 0 || static_cast<size_t>(index) >= classes_.size())
    return nullptr;
  return &classes_[static_cast<size_t>(index)];
}

tresult PLUGIN_API ClassFactory::getClassInfo(int32 index, PClassInfo* info)
{
  const ClassEntry* entry = _entryAt(index);
  if (!info)
    return kInvalidArgument;
  // Past the checks, only the cid, cardinality, category and name of the stored PClassInfo2 reach
  // the narrower PClassInfo.
  if (!entry)
    return kInvalidArgument;
  *info =
      PClassInfo(entry->info.cid, entry->info.cardinality, entry->info.category, entry->info.name);
  return kResultOk;
}

tresult PLUGIN_API ClassFactory::getClassInfo2(int32 index, PClassInfo2* info)
{
  const ClassEntry* entry = _entryAt(index);
  if (!info || !entry)
    return kInvalidArgument;
  std::memcpy(info, &entry->info, sizeof(PClassInfo2));
  return kResultOk;
}

tresult PLUGIN_API ClassFactory::getClassInfoUnicode(int32 index, PClassInfoW* info)
{
  const ClassEntry* entry = _entryAt(index);
  if (!info || !entry)
    return kInvalidArgument;
  *info = PClassInfoW();
  // The record is reset first, then fromAscii fills it from the stored ASCII record.
  info->fromAscii(entry->info);
  return kResultOk;
}

tresult PLUGIN_API ClassFactory::createInstance(FIDString cid, FIDString iid, void** obj)
{
  if (!obj)
    return kInvalidArgument;
  *obj = nullptr;
  // obj was already cleared, so every failure path below leaves it null.
  if (!cid || !iid)
    return kInvalidArgument;
  for (const auto& entry : classes_)
  {
    if (!FUnknownPrivate::iidEqual(entry.info.cid, cid))
      continue;
    FUnknown* instance = entry.createFunc(entry.context);
    // A null from the creation function is reported as out of memory.
    if (!instance)
      return kOutOfMemory;
    tresult result = instance->queryInterface(iid, obj);
    instance->release();  // the caller's reference, if any, came from queryInterface
    if (result != kResultOk)
      *obj = nullptr;
    // Any failed query becomes kNoInterface, whatever code the instance returned.
    return result == kResultOk ? kResultOk : kNoInterface;
  }
  return kNoInterface;
}

tresult PLUGIN_API ClassFactory::setHostContext(FUnknown* context)
{
  // The new context gets its reference before the old one is released, so passing the context
  // already held never drops its count to zero in between.
  if (context)
    context->addRef();
  if (hostContext_)
    hostContext_->release();
  hostContext_ = context;
  return kResultOk;
}

}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg

/*
 * Implements the plug-in factory the host reads: it keeps the factory info and a list of class
 * entries, each with its class info, create function and context. The class-info queries look
 * entries up by index through entryAt. createInstance finds an entry by class ID, calls its create
 * function and hands back the interface the host asked for. The factory counts its own references
 * and deletes itself when the count reaches zero, and it holds a reference on the host context it
 * was given.
 */
#include "controller/PluginFactory.h"

#include <cstring>

namespace Steinberg
{

// The destructor clears this pointer only when it still names the factory being destroyed, so a
// newer factory stored here is left alone.
CPluginFactory* gPluginFactory = nullptr;

CPluginFactory::CPluginFactory(const PFactoryInfo& info) : factoryInfo(info) {}

CPluginFactory::~CPluginFactory()
{
  if (gPluginFactory == this)
    gPluginFactory = nullptr;
  if (hostContext)
    hostContext->release();
}

bool CPluginFactory::registerClass(const PClassInfo2* info, CreateFunction createFunc,
                                   void* context)
{
  // Null input is refused, but duplicate class IDs are not: createInstance uses the first entry
  // that matches.
  if (!info || !createFunc)
    return false;
  ClassEntry entry;
  entry.info = *info;
  entry.createFunc = createFunc;
  entry.context = context;
  classes.push_back(entry);
  return true;
}

bool CPluginFactory::isClassRegistered(const FUID& cid) const
{
  for (const auto& entry : classes)
    if (FUnknownPrivate::iidEqual(entry.info.cid, cid.toTUID()))
      return true;
  return false;
}

tresult PLUGIN_API CPluginFactory::queryInterface(const TUID iid, void** obj)
{
  if (!obj)
    return kInvalidArgument;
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

uint32 PLUGIN_API CPluginFactory::addRef()
{
  return ++refCount;
}

uint32 PLUGIN_API CPluginFactory::release()
{
  uint32 remaining = --refCount;
  // The object is deleted here, so nothing after this may touch members; the saved count is
  // returned instead.
  if (remaining == 0)
    delete this;
  return remaining;
}

tresult PLUGIN_API CPluginFactory::getFactoryInfo(PFactoryInfo* info)
{
  if (!info)
    return kInvalidArgument;
  std::memcpy(info, &factoryInfo, sizeof(PFactoryInfo));
  return kResultOk;
}

int32 PLUGIN_API CPluginFactory::countClasses()
{
  return static_cast<int32>(classes.size());
}

const CPluginFactory::ClassEntry* CPluginFactory::entryAt(int32 index) const
{
  if (index < 0 || static_cast<size_t>(index) >= classes.size())
    return nullptr;
  return &classes[static_cast<size_t>(index)];
}

tresult PLUGIN_API CPluginFactory::getClassInfo(int32 index, PClassInfo* info)
{
  const ClassEntry* entry = entryAt(index);
  // entryAt returns null for a negative index or one at or past the class count, so either case
  // gives kInvalidArgument.
  if (!info)
    return kInvalidArgument;
  if (!entry)
    return kInvalidArgument;
  *info =
      PClassInfo(entry->info.cid, entry->info.cardinality, entry->info.category, entry->info.name);
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfo2(int32 index, PClassInfo2* info)
{
  const ClassEntry* entry = entryAt(index);
  if (!info || !entry)
    return kInvalidArgument;
  std::memcpy(info, &entry->info, sizeof(PClassInfo2));
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info)
{
  const ClassEntry* entry = entryAt(index);
  if (!info || !entry)
    return kInvalidArgument;
  *info = PClassInfoW();
  // The info is reset first, then the narrow strings of the stored PClassInfo2 are widened into
  // the Unicode form.
  info->fromAscii(entry->info);
  return kResultOk;
}

tresult PLUGIN_API CPluginFactory::createInstance(FIDString cid, FIDString iid, void** obj)
{
  if (!obj)
    return kInvalidArgument;
  *obj = nullptr;
  if (!cid || !iid)
    return kInvalidArgument;
  for (const auto& entry : classes)
  {
    if (!FUnknownPrivate::iidEqual(entry.info.cid, cid))
      continue;
    // A null result from the create function is reported as kOutOfMemory.
    FUnknown* instance = entry.createFunc(entry.context);
    if (!instance)
      return kOutOfMemory;
    tresult result = instance->queryInterface(iid, obj);
    instance->release();  // the caller's reference, if any, came from queryInterface
    if (result != kResultOk)
      *obj = nullptr;
    // Any failed query is reported as kNoInterface, whatever code queryInterface returned.
    return result == kResultOk ? kResultOk : kNoInterface;
  }
  return kNoInterface;
}

tresult PLUGIN_API CPluginFactory::setHostContext(FUnknown* context)
{
  // The new context gets its reference before the old one is released, so passing the same context
  // again cannot free it in between.
  if (context)
    context->addRef();
  if (hostContext)
    hostContext->release();
  hostContext = context;
  return kResultOk;
}

}  // namespace Steinberg

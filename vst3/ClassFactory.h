#pragma once
// The plug-in factory: the object a host reaches through GetPluginFactory to
// list the bundle's classes and create them. Our own implementation of the
// factory interfaces (the SDK copy we build against ships none).
// Classes are registered once when the bundle loads (it allocates); the host
// then asks for infos and instances from its main thread.

#include "pluginterfaces/base/ipluginbase.h"

#include <atomic>
#include <vector>

namespace Steinberg
{
namespace Vst
{
namespace ziru
{

class ClassFactory : public IPluginFactory3
{
 public:
  using CreateFunction = FUnknown* (*)(void* context);

  explicit ClassFactory(const PFactoryInfo& info);
  virtual ~ClassFactory();

  ClassFactory(const ClassFactory&) = delete;
  ClassFactory& operator=(const ClassFactory&) = delete;

  // Adds a class; the record is copied. Returns false for a null record or function.
  bool registerClass(const PClassInfo2* info, CreateFunction createFunc, void* context = nullptr);

  // FUnknown
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  uint32 PLUGIN_API addRef() override;
  uint32 PLUGIN_API release() override;

  // IPluginFactory
  tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override;
  int32 PLUGIN_API countClasses() override;
  tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override;
  tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) override;

  // IPluginFactory2
  tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override;

  // IPluginFactory3
  tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) override;
  tresult PLUGIN_API setHostContext(FUnknown* context) override;

  FUnknown* getHostContext() const { return hostContext_; }

 private:
  struct ClassEntry
  {
    PClassInfo2 info;
    CreateFunction createFunc = nullptr;
    void* context = nullptr;
  };

  const ClassEntry* _entryAt(int32 index) const;

  std::atomic<uint32> refCount_{1};
  PFactoryInfo factoryInfo_;
  std::vector<ClassEntry> classes_;
  FUnknown* hostContext_ = nullptr;
};

// The process-wide factory: set while a factory exists, cleared when it is destroyed.
extern ClassFactory* gClassFactory;

}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg

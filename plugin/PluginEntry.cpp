// GetPluginFactory: the entry point through which a host finds the
// instrument's two classes, the audio processor and the edit controller. The
// controller it makes gets the editor's view factory: the bundle is the one
// place that links both.

#include "controller/PluginController.h"
#include "editor/PluginEditorView.h"
#include "vst3/ClassFactory.h"
#include "processor/PluginIds.h"
#include "processor/PluginProcessor.h"

#include "pluginterfaces/base/fplatform.h"
#include "pluginterfaces/base/ipluginbase.h"

#include <new>

using namespace Steinberg;
using namespace Steinberg::Vst;

#ifndef ZIRU_VERSION
#error "ZIRU_VERSION must be defined by the build"
#endif

namespace
{

const char* const kVersion = ZIRU_VERSION;
const char* const kSdkVersion = "VST 3.7.13";

// No exception may reach the host: a failed construction is a failed create.
FUnknown* createProcessorInstance(void* context)
{
  try
  {
    return ziru::PluginProcessor::createInstance(context);
  }
  catch (...)
  {
    return nullptr;
  }
}

FUnknown* createControllerInstance(void* /*context*/)
{
  try
  {
    return static_cast<IEditController*>(
        new ziru::PluginController(ziru::PluginEditorView::create));
  }
  catch (...)
  {
    return nullptr;
  }
}

PClassInfo2 makeClassInfo(const FUID& uid, const char* category, const char* name, int32 classFlags,
                          const char* subCategories)
{
  TUID cid;
  uid.toTUID(cid);
  return PClassInfo2(cid, PClassInfo::kManyInstances, category, name, classFlags, subCategories, "",
                     kVersion, kSdkVersion);
}

}  // namespace

extern "C"
{

  SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
  {
    if (ziru::gClassFactory)
    {
      ziru::gClassFactory->addRef();
      return ziru::gClassFactory;
    }

    // No web address or e-mail: we have none to give.
    static const PFactoryInfo factoryInfo("Orvane", "", "", PFactoryInfo::kUnicode);
    ziru::ClassFactory* factory = new (std::nothrow) ziru::ClassFactory(factoryInfo);
    if (!factory)
      return nullptr;
    ziru::gClassFactory = factory;

    static const PClassInfo2 processorClass = makeClassInfo(
        ziru::kProcessorUID, kVstAudioEffectClass, "Ziru", Vst::kDistributable, "Instrument|Synth");
    factory->registerClass(&processorClass, createProcessorInstance);

    static const PClassInfo2 controllerClass =
        makeClassInfo(ziru::kControllerUID, kVstComponentControllerClass, "Ziru Controller", 0, "");
    factory->registerClass(&controllerClass, createControllerInstance);

    return factory;
  }

}  // extern "C"

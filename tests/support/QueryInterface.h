#pragma once
// The queryInterface of a test object that offers FUnknown and one interface
// of its own, with no reference counting of its own to speak of.

#include "pluginterfaces/base/funknown.h"

namespace ko
{
namespace test
{

template <typename Interface>
Steinberg::tresult queryOneInterface(Interface* self, const Steinberg::TUID iid, void** obj)
{
  if (Steinberg::FUnknownPrivate::iidEqual(iid, Interface::iid) ||
      Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::FUnknown::iid))
  {
    *obj = self;
    return Steinberg::kResultOk;
  }
  *obj = nullptr;
  return Steinberg::kNoInterface;
}

}  // namespace test
}  // namespace ko

#pragma once
// What the editor asks of its edit controller, and the factory through which
// the controller makes the editor. The controller implements the link; the
// bundle's entry hands the controller the editor's factory, so that neither
// library links the other.
//
// Threads: the host's main thread makes every call. updateCollection scans
// the file system and allocates; the others only read.

#include "core/FileTree.h"
#include "core/Path.h"
#include "core/Value.h"
#include "partials/ZiruPartials.h"

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/gui/iplugview.h"

namespace ko
{

class EditorLink
{
 public:
  virtual ~EditorLink() = default;

  // The host's context given to initialize (null before it and after
  // terminate); the editor asks it for the host's run loop when the frame
  // offers none.
  virtual Steinberg::FUnknown* getHostContext() const = 0;
  // The partials set the processor sent, null until one came. Read only:
  // other controllers may share it.
  virtual const ZiruPartials* getPartials() const = 0;
  // The file collection of that name rescanned in place (its FileTree
  // pointers stay valid); null when there is none.
  virtual FileTree* updateCollection(Path kind) = 0;
};

// Makes the view for a view name with the size "view_size" asks for and the
// controller's instance number; null for a name it does not make. The view
// starts with one reference, the caller's. link may be null.
using ViewFactory = Steinberg::IPlugView* (*)(EditorLink* link, Steinberg::FIDString name,
                                              const Value& viewSize, int instanceNumber);

}  // namespace ko

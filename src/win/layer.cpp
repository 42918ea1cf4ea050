// The lifetime of the layer itself: the backend it runs on, the program's resources, and the
// reset that puts the whole layer back as it was before the first install (for the tests).
#include "win/backend.h"
#include "win/dialogs/dialog_internal.h"
#include "win/drawing/objects.h"
#include "win/drawing/shown_desktop.h"
#include "win/icon/tray.h"
#include "win/messages/queue_internal.h"
#include "win/windows/exposure.h"
#include "win/windows/window_internal.h"

#include <memory>

namespace win {
namespace {

struct LayerState {
  std::unique_ptr<Backend> backend;
  const ProgramResources* resources = nullptr;
};

LayerState& Layer() {
  // Never destroyed: a shut-down run from an exit handler comes after static destruction.
  static LayerState& state = *new LayerState;
  return state;
}

}  // namespace

Backend& CurrentBackend() { return *Layer().backend; }
const ProgramResources* CurrentProgramResources() { return Layer().resources; }
bool HasBackend() { return Layer().backend != nullptr; }

void InstallBackend(std::unique_ptr<Backend> backend) {
  Layer().backend = std::move(backend);
  ResetShownDesktop();  // a new surface: nothing of it is known
  CreateStockObjects();
  GetDesktopWindow();
  RegisterMessageBoxClass();
}

void ResetLayer() {
  ResetQueue();
  ResetDialogs();
  ResetWindows();
  ResetExposure();
  ResetTray();
  ResetStockObjects();
  Handles().Clear();
  Layer().backend.reset();
  ResetClock();
  ClearTerminationSignal();
}

}  // namespace win

void SetProgramResources(const ProgramResources* resources) { win::Layer().resources = resources; }

HINSTANCE GetProgramInstance() { return HINSTANCE(Handle(1)); }

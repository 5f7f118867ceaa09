#pragma once

class QWidget;

// Whether a top-level pop-up may be translucent. Under X11 translucent
// windows are blended only when a compositing manager runs; without one the
// transparent pixels show black, so menus, tool tips and dialogs are then
// drawn opaque and square. Every other platform (Windows, macOS, Wayland)
// composes windows itself, and the offscreen platform keeps the alpha in its
// images, so translucency is always available there.
namespace Compositing {

enum class Answer { Detect, Translucent, Opaque };

// True when translucent top-level windows are shown as drawn.
bool translucencyAvailable();

// Tests force either answer; Answer::Detect asks the display again.
void forceForTest(Answer answer);

// Sets WA_TranslucentBackground on a pop-up when translucency is available
// and returns the answer, so the pop-up can choose rounded or square corners.
// Call before the pop-up is first shown: the window's visual is chosen then.
bool applyTo(QWidget* popup);

}  // namespace Compositing

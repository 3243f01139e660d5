#pragma once

class QWidget;

// A list walked with the arrow keys (the sidebar) selects what the rest of the window
// shows. A view that comes on screen for such a selection leaves the focus in the list,
// so that the next arrow goes on walking instead of typing into the new view.
namespace KeyboardWalk {

// Called by the list: true after an arrow key moved its selection, false after the pointer
// chose or the focus left it.
void setWalking(QWidget* list, bool walking);

// Whether the focus widget is a list that the keys are walking; the view then takes no focus.
bool focusIsWalking();

} // namespace KeyboardWalk

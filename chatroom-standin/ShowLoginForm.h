#pragma once

#include <QtGlobal>

#include <functional>

// Shows the login form and returns. After a completed login the form calls
// onLoggedIn on the GUI thread with the environment chosen (0 to 2), then logs
// the user in to IM and offers the contacts to chat with. The callback is kept.
Q_DECL_EXPORT void ShowLoginForm(std::function<void(int)> onLoggedIn);

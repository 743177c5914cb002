/*
 * Forwards to the shared ChatroomUi instance, moving the callback into it.
 */
#include "ShowLoginForm.h"

#include <utility>

#include "ChatroomUi.h"

void ShowLoginForm(std::function<void(int)> onLoggedIn) {
    ChatroomUi::ins()->showLoginForm(std::move(onLoggedIn));
}

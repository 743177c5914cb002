#pragma once

// Login progress as the hub's loginNotify would report it.
enum LoginState {
    LoggedOut = 0,
    LoggingIn = 1,
    LoggedIn = 2,
    LoginFailed = 3,
};

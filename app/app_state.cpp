// The listing door's application state.
#include "app/app_state.h"

AppState gApp;

void AppResetState() {
    gApp = AppState{};
}

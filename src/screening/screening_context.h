// What a screening operation works with: the program state, the windows, the
// run's shared state, and the stop that ends it. Every request and wait of the operation observes the
// stop; once it is requested the operation sends nothing more and changes no
// cell, tick or caption.
#pragma once

#include <stop_token>

#include "core/program_state.h"
#include "screening/run_state.h"

namespace velmo {

class MainView;

struct ScreeningContext {
    ProgramState& state;
    MainView& view;
    RunState& run;
    std::stop_token stop;

    WebClient web() const { return state.webClient(stop); }
    // Stopped, or the service ended the session: nothing more can be done in it.
    bool stopped() const { return stop.stop_requested() || state.sessionEnded(); }
};

}  // namespace velmo

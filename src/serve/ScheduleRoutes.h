#pragma once
// GET /api/v1/schedule (what holds now, the next events) and POST /api/v1/schedule/run
// {"event":NAME} (installer), over the scheduler.
#include "serve/HttpApi.h"
#include "serve/Scheduler.h"

namespace kelvo::serve {

HttpApi::Routes ScheduleRoutes(Scheduler& scheduler);

} // namespace kelvo::serve

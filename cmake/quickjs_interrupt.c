/* The engine itself, plus one entry it lacks: asking for the interrupt handler at the next poll instead of after
   the usual count of steps. The script runner uses it the moment a script's memory allowance runs out, so the
   script stops before the engine has to survive a run of failing allocations. */
#include "quickjs.c"

void korvel_js_request_interrupt(JSContext *ctx)
{
    ctx->interrupt_counter = 0;
}

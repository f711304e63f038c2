/*
 * Frees the engine's memos, the calling thread's recycled buffers and its decoder row ring, then
 * puts each road switch back to its process-start value.
 */
#include "EngineState.h"

#include "ExtendedSteps.h"
#include "FusedProducts.h"
#include "FusedSums.h"
#include "RowReducer.h"
#include "jpeg_rows.h"

namespace redumiro {

void ReleaseCachedMemory()
{
    TRowReducer::ForgetMemos();
    TRowReducer::ReleaseRecycledBuffers();
    ReleaseRowRing();
}

void ResetEngineState()
{
    ReleaseCachedMemory();
    SetFusedProductsEnabled(true);
    LimitSumsRoad(TSumsRoad::avx512);
    RedoStepsInSoftware(false);
}

} // namespace redumiro

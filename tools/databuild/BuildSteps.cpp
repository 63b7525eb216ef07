// The build steps of the demo data, run in this order.
#include "tools/databuild/DataBuild.h"

int databuild_StepDatabases(DATABUILD_CONTEXT* ctx);
int databuild_StepImages(DATABUILD_CONTEXT* ctx);
int databuild_StepTracks(DATABUILD_CONTEXT* ctx);
int databuild_StepProgress(DATABUILD_CONTEXT* ctx);

const DATABUILD_STEP databuild_Steps[] = {
    {"databases", databuild_StepDatabases},
    {"images", databuild_StepImages},
    {"tracks", databuild_StepTracks},
    {"progress", databuild_StepProgress},
};
const uint32_t databuild_StepCount = sizeof databuild_Steps / sizeof databuild_Steps[0];

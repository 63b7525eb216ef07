// The build steps of the demo data. Their files go into the main package in
// this order. The steps marked beside (the long ones, whose work is the
// builder's own generators, the packages and the host's writers) run side
// by side with the others, which run one after another.
#include "tools/databuild/DataBuild.h"

int databuild_StepDatabases(DATABUILD_CONTEXT* ctx);
int databuild_StepImages(DATABUILD_CONTEXT* ctx);
int databuild_StepTracks(DATABUILD_CONTEXT* ctx);
int databuild_StepProgress(DATABUILD_CONTEXT* ctx);
int databuild_StepSounds(DATABUILD_CONTEXT* ctx);
int databuild_StepAudioTweaks(DATABUILD_CONTEXT* ctx);
int databuild_StepControlLayouts(DATABUILD_CONTEXT* ctx);
int databuild_StepPublishers(DATABUILD_CONTEXT* ctx);
int databuild_StepFonts(DATABUILD_CONTEXT* ctx);
int databuild_StepLanguages(DATABUILD_CONTEXT* ctx);
int databuild_StepPaceWords(DATABUILD_CONTEXT* ctx);
int databuild_StepMenuPictures(DATABUILD_CONTEXT* ctx);
int databuild_StepPortraits(DATABUILD_CONTEXT* ctx);
int databuild_StepRosterSpeech(DATABUILD_CONTEXT* ctx);
int databuild_StepHudImages(DATABUILD_CONTEXT* ctx);
int databuild_StepEffects(DATABUILD_CONTEXT* ctx);
int databuild_StepWorlds(DATABUILD_CONTEXT* ctx);
int databuild_StepSkies(DATABUILD_CONTEXT* ctx);
int databuild_StepCameras(DATABUILD_CONTEXT* ctx);
int databuild_StepLightMaps(DATABUILD_CONTEXT* ctx);
int databuild_StepCars(DATABUILD_CONTEXT* ctx);
int databuild_StepFlags(DATABUILD_CONTEXT* ctx);
int databuild_StepScenes(DATABUILD_CONTEXT* ctx);
int databuild_StepMovies(DATABUILD_CONTEXT* ctx);
int databuild_StepTrackMaps(DATABUILD_CONTEXT* ctx);
int databuild_StepScripts(DATABUILD_CONTEXT* ctx);
int databuild_StepHighscores(DATABUILD_CONTEXT* ctx);

const DATABUILD_STEP databuild_Steps[] = {
    {"databases", databuild_StepDatabases},
    {"images", databuild_StepImages},
    {"tracks", databuild_StepTracks, true},
    {"progress", databuild_StepProgress},
    {"sounds", databuild_StepSounds, true},
    {"audiotweaks", databuild_StepAudioTweaks},
    {"controllayouts", databuild_StepControlLayouts},
    {"publishers", databuild_StepPublishers},
    {"fonts", databuild_StepFonts},
    {"languages", databuild_StepLanguages},
    {"pacewords", databuild_StepPaceWords, true, "languages"},  // adds its words to the language packs
    {"menupictures", databuild_StepMenuPictures},
    {"portraits", databuild_StepPortraits},
    {"rosterspeech", databuild_StepRosterSpeech},
    {"hudimages", databuild_StepHudImages, true},
    {"effects", databuild_StepEffects},
    {"worlds", databuild_StepWorlds, true},
    {"skies", databuild_StepSkies, true},
    {"cameras", databuild_StepCameras, true},
    {"lightmaps", databuild_StepLightMaps},
    {"cars", databuild_StepCars, true},
    {"flags", databuild_StepFlags},
    {"scenes", databuild_StepScenes},
    {"movies", databuild_StepMovies, true},
    {"trackmaps", databuild_StepTrackMaps},
    {"scripts", databuild_StepScripts},
    {"highscores", databuild_StepHighscores},
};
const uint32_t databuild_StepCount = sizeof databuild_Steps / sizeof databuild_Steps[0];

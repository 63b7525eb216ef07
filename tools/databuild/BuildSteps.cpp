// The build steps of the demo data. Their files go into the main package in
// this order; the steps themselves run side by side, each after the steps
// its third field names (those whose files outside the package it reads;
// they must come earlier in the table).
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
    {"tracks", databuild_StepTracks},
    {"progress", databuild_StepProgress},
    {"sounds", databuild_StepSounds},
    {"audiotweaks", databuild_StepAudioTweaks},
    {"controllayouts", databuild_StepControlLayouts},
    {"publishers", databuild_StepPublishers},
    {"fonts", databuild_StepFonts},
    {"languages", databuild_StepLanguages},
    {"pacewords", databuild_StepPaceWords, "languages"},  // adds its words to the language packs
    {"menupictures", databuild_StepMenuPictures},
    {"portraits", databuild_StepPortraits},
    {"rosterspeech", databuild_StepRosterSpeech},
    {"hudimages", databuild_StepHudImages},
    {"effects", databuild_StepEffects},
    {"worlds", databuild_StepWorlds},
    {"skies", databuild_StepSkies},
    {"cameras", databuild_StepCameras},
    {"lightmaps", databuild_StepLightMaps},
    {"cars", databuild_StepCars},
    {"flags", databuild_StepFlags},
    {"scenes", databuild_StepScenes},
    {"movies", databuild_StepMovies},
    {"trackmaps", databuild_StepTrackMaps},
    {"scripts", databuild_StepScripts},
    {"highscores", databuild_StepHighscores},
};
const uint32_t databuild_StepCount = sizeof databuild_Steps / sizeof databuild_Steps[0];

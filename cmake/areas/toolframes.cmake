# What the drawing tools share: finding the demo data, their window and
# render device, and writing the shown frame as a TGA (tools/common).
kt_library(kt_toolframes SOURCES tools/common/ToolFrames.cpp tools/common/ToolDisplay.cpp
           DEPS kt_dataroot kt_drender kt_draw kt_pak host_window)

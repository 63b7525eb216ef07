# Painted textures of the builder's objects: the canvas they are painted
# on, and the roadside props' textures of the track worlds.
kt_library(kt_texpaint
  SOURCES tools/databuild/TexturePaint.cpp
  DEPS kt_draw
)
kt_library(kt_proptextures
  SOURCES tools/databuild/PropTextures.cpp
  DEPS kt_texpaint
)

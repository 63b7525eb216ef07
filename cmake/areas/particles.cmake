# Particles and skid marks: the particle module with its quad buffer,
# particle types, force systems and emitters; the skid-mark module, its types
# and the generators that lay strips behind the wheels. Their quads are read
# by the 3D passes through pfx_GetPrimBuffer and skidmark_GetPrimBuffer.
kt_library(kt_particles
  SOURCES
    PC/Source/3DEngine/pfx/pfx_Module.cpp
    PC/Source/3DEngine/pfx/pfx_Particle.cpp
    PC/Source/3DEngine/pfx/pfx_System.cpp
    PC/Source/3DEngine/pfx/pfx_Emitter.cpp
    PC/Source/3DEngine/pfx/pfx_EmitterUpdate.cpp
    PC/Source/3DEngine/pfx/pfx_Texture.cpp
  DEPS kt_geoengine kt_gfx kt_drender kt_draw kt_foundation
)

kt_test(test_pfx_Module SOURCES tests/PC/Source/3DEngine/pfx/test_pfx_Module.cpp DEPS kt_particles)
kt_test(test_pfx_Particle SOURCES tests/PC/Source/3DEngine/pfx/test_pfx_Particle.cpp DEPS kt_particles)
kt_test(test_pfx_Emitter SOURCES tests/PC/Source/3DEngine/pfx/test_pfx_Emitter.cpp DEPS kt_particles)

kt_library(kt_skidmarks
  SOURCES
    PC/Source/3DEngine/skid/skidmark_Module.cpp
    PC/Source/3DEngine/skid/skidmark_Generator.cpp
    PC/Source/3DEngine/skid/skidmark_GeneratorUpdate.cpp
  DEPS kt_particles kt_geoengine kt_drender kt_foundation
)

kt_test(test_skidmark SOURCES tests/PC/Source/3DEngine/skid/test_skidmark.cpp DEPS kt_skidmarks)

kt_bench(bench_Particles SOURCES bench/bench_Particles.cpp DEPS kt_skidmarks)

kt_test(test_StepEffects SOURCES tests/tools/databuild/test_StepEffects.cpp DEPS kt_databuild_steps)
kt_test(test_pfx_Texture SOURCES tests/PC/Source/3DEngine/pfx/test_pfx_Texture.cpp
        DEPS kt_skidmarks kt_databuild_steps)

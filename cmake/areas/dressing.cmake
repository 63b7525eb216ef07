# The stages' roadside dressing (tools/databuild/PropDressing.cpp, in
# kt_worldgen) and the chevrons and boards of the collision map
# (tools/databuild/RoadsidePosts.cpp, in kt_trackgen).
kt_test(test_PropDressing SOURCES tests/tools/databuild/test_PropDressing.cpp
        DEPS kt_cameragen kt_worldgen kt_trackgen kt_physics kt_databuild_steps)

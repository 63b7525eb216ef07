# kt_view's road from a track's collision map.
kt_test(test_ViewCamera SOURCES tests/tools/view/test_ViewCamera.cpp DEPS kt_viewscene)

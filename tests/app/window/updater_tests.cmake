# The version check against the simulator's update host.
ulo_add_test(version_updater_test
  SOURCES version_updater_test.cpp
  LIBS ulo_app_window ulo_sim ulo_test_support_widgets Qt5::Test)
if(TARGET version_updater_test)
  add_dependencies(version_updater_test ulocamera-sim)
endif()

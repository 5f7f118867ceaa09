# Tests of src/lib/utils that run the client's code against ulocamera-sim
# (through its proxy and TLS, as the client does).
ulo_add_test(remote_config_test
  SOURCES remote_config_test.cpp
  LIBS ulo_utils ulo_sim ulo_test_support Qt5::Test
  LABELS asan)
if(TARGET remote_config_test)
  add_dependencies(remote_config_test ulocamera-sim)
endif()

ulo_add_test(vy_stat_test
  SOURCES vy_stat_test.cpp
  LIBS ulo_utils ulo_sim ulo_test_support Qt5::Test)
if(TARGET vy_stat_test)
  add_dependencies(vy_stat_test ulocamera-sim)
endif()

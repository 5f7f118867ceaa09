# Tests of the page sign-in (WebLogin) in the embedded browser, under a
# private Xvfb (see tests/lib/controls/xvfb_display.h).
ulo_add_test(web_login_test
  SOURCES web_login_test.cpp
  LIBS ulo_vyaccount ulo_controls ulo_browser_test_support ulo_test_support_widgets Qt5::Test)
if(TARGET web_login_test)
  # The account's own sign-in reads the page script from beside the program.
  add_custom_command(TARGET web_login_test POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/resources/html/scripts/vyaccount.js
            $<TARGET_FILE_DIR:web_login_test>/html/scripts/vyaccount.js)
endif()

# End to end against the simulator's account service.
ulo_add_test(web_login_sim_test
  SOURCES web_login_sim_test.cpp
  LIBS ulo_vyaccount ulo_camera_cloud ulo_controls ulo_browser_test_support ulo_test_support_widgets Qt5::Test)
if(TARGET web_login_sim_test)
  add_dependencies(web_login_sim_test ulocamera-sim)
  # The account reads the page script from beside the program.
  add_custom_command(TARGET web_login_sim_test POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/resources/html/scripts/vyaccount.js
            $<TARGET_FILE_DIR:web_login_sim_test>/html/scripts/vyaccount.js)
endif()

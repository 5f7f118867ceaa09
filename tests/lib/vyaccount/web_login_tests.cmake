# Tests of the page sign-in (WebLogin) in the embedded browser, under a
# private Xvfb (see tests/lib/controls/xvfb_display.h).
if(TARGET ulo_controls)
  if(TARGET ulo_vyaccount)
    set(ulo_web_login_sources)
    set(ulo_web_login_libs ulo_vyaccount)
  else()
    set(ulo_web_login_sources ${PROJECT_SOURCE_DIR}/src/lib/vyaccount/web_login.cpp)
    set(ulo_web_login_libs)
  endif()
  ulo_add_test(web_login_test
    SOURCES web_login_test.cpp ${ulo_web_login_sources}
    LIBS ${ulo_web_login_libs} ulo_controls ulo_browser_test_support ulo_test_support Qt5::Test)
endif()

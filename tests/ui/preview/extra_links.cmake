# Video needs OpenGL, which the offscreen platform lacks: every test runs on
# the X11 platform in a virtual display of its own. The clips are served by
# the simulated phone; the sim helpers come from the simulator's own tests.
set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR
  "env;QT_QPA_PLATFORM=xcb;xvfb-run;-a;-s;-screen 0 1440x900x24")
add_dependencies(${target} phone-sim)
target_sources(${target} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../integration/phone_sim/sim_runner.cpp)
target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../integration/phone_sim)

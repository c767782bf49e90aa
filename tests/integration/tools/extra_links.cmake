# The backends and the device service run against the simulated phone's tools.
add_dependencies(${target} phone-sim)

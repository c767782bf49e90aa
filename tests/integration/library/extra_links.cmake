# The tests drive the real services against the simulated phone.
add_dependencies(${target} phone-sim)

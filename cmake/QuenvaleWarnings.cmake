# The framework's recommended warnings, as errors, on the project's own sources only: the
# framework's own code raises warnings with this compiler that the project cannot fix.
function (quenvale_set_warnings target)
    target_link_libraries (${target} PRIVATE juce::juce_recommended_warning_flags)
    target_compile_options (${target} PRIVATE -Werror)
endfunction()

# The framework's module code is compiled once, here, and linked PRIVATE so that no other
# target compiles it again; the definitions and include folders are re-exported so that every
# target sees the framework configured exactly as it was built.

pkg_check_modules (QUENVALE_SYSTEM_CODECS REQUIRED IMPORTED_TARGET
    flac vorbis vorbisfile vorbisenc ogg zlib libcurl)

add_library (quenvale_juce STATIC)

target_link_libraries (quenvale_juce
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_audio_basics
        juce::juce_audio_formats
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS
    PUBLIC
        PkgConfig::QUENVALE_SYSTEM_CODECS
        juce::juce_recommended_config_flags)

target_compile_definitions (quenvale_juce
    PUBLIC
        JUCE_USE_CURL=1
        JUCE_WEB_BROWSER=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_STRICT_REFCOUNTEDPOINTER=1
    INTERFACE
        $<TARGET_PROPERTY:quenvale_juce,COMPILE_DEFINITIONS>)

target_include_directories (quenvale_juce
    INTERFACE
        $<TARGET_PROPERTY:quenvale_juce,INCLUDE_DIRECTORIES>)

set_target_properties (quenvale_juce PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)

# The framework's FLAC reader scales decoded samples with a left shift of negative values, which
# C++20 defines and GCC already compiles as such; UndefinedBehaviorSanitizer's runtime does not honour
# a suppression for it, so that one check is left out of the framework's code only.
if (QUENVALE_SANITIZERS MATCHES "undefined")
    target_compile_options (quenvale_juce PRIVATE -fno-sanitize=shift-base)
endif()

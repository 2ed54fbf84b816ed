// Anchors the test executables' shared precompiled header.

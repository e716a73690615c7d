// The GLSL sources of the picture: the plain program and the CRT fragment
// stage (each compiled after a "#version 330 core" line).
#pragma once

extern const char* const sdl_video_vertex_source;
extern const char* const sdl_video_plain_source;
// The crt-lottes scan-line and shadow-mask shader as one fragment stage.
extern const char* const sdl_video_shaders;

// The two conversions. Each reads g_input, writes g_output, fills g_header, and reports its
// outcome on the console; neither opens, closes or replaces a stream.
#pragma once

/// Operation t: a program image (with or without an ssc header in front) to a listing.
void decode_image();
/// Operation b: a listing to an 8192-byte program image, autorun when g_autorun is set.
void encode_listing();

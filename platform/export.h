#pragma once

// The stand-in's entry points are the only symbols libplatform.so exports.
#define PLATFORM_API __attribute__((visibility("default")))

/*
 * Declares the table definitions of two database generations, which the database writer executes
 * as SQL.
 */
#pragma once

namespace phonesim {

extern const char* const kIos14Asset;
extern const char* const kIos14Attributes;
extern const char* const kIos14Album;
extern const char* const kIos13Asset;
extern const char* const kIos13Attributes;
extern const char* const kIos13Album;

}  // namespace phonesim

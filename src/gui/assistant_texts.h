#pragma once

// What the assistant window says about a request.
namespace quillmere::assistant_texts {

inline constexpr const char *GENERATE_LABEL = "Generate / Refine";
inline constexpr const char *GENERATING_LABEL = "Generating...";
inline constexpr const char *ERROR_TITLE = "AI Error";
inline constexpr const char *ERROR_PREFIX = "Failed:\n"; // then the failure's description

} // namespace quillmere::assistant_texts

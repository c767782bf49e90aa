#pragma once

namespace corvane {

// Kind of a camera-roll file. The scanner never produces `other`: files with
// an unknown extension are dropped; screens show it as unknown.
enum class MediaType { photo, video, livePhoto, other };

}  // namespace corvane

#pragma once

namespace corvane {

// The host's camera state while it waits for the catalogue. The default
// value stands for "no reply".
struct PtpCatalogStatus {
    bool hasCamera = false;
    bool sessionOpen = false;
    bool ready = false;
    int percent = 0;
    int files = 0;
    bool answered = false;
};

}  // namespace corvane

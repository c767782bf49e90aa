#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>
#include <utility>
#include <vector>

#include <ctime>

namespace corvane::test {

// Sets or unsets environment variables for one test and puts the old values
// back when it goes out of scope. Changing TZ also re-reads the time zone.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                qputenv(it->first.constData(), *it->second);
            else
                qunsetenv(it->first.constData());
            touched(it->first);
        }
    }

    void set(const char* name, const QByteArray& value) {
        remember(name);
        qputenv(name, value);
        touched(name);
    }
    void unset(const char* name) {
        remember(name);
        qunsetenv(name);
        touched(name);
    }

private:
    void remember(const char* name) {
        std::optional<QByteArray> old;
        if (qEnvironmentVariableIsSet(name))
            old = qgetenv(name);
        saved_.emplace_back(QByteArray(name), std::move(old));
    }
    static void touched(const QByteArray& name) {
        if (name == "TZ")
            tzset();
    }

    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> saved_;
};

}  // namespace corvane::test

// Parsing a generated 100,000-asset Photos database (200 albums) against the
// sqlite3 shell running the same statements on the same file, side by side:
// each round runs the shell (its output in list mode to /dev/null), then the
// parse. Prints the ratios at the end, of wall time (the target is at most
// 1.5) and of processor time (steadier on a busy machine), with the spread
// over the rounds. A second database without the index on
// ZADDITIONALASSETATTRIBUTES (ZASSET) is parsed from a fresh copy each time,
// against the first.
#include "core/platform/scratch_dir.h"
#include "services/photos_db_parser.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <time.h>

namespace {

constexpr int kAssets = 100000;
constexpr int kAlbums = 200;

corvane::ScratchDir* workDir = nullptr;
QString dbPath;
QString unindexedPath;  // the same rows without the attributes index
QString statementsPath;
double parseSeconds = 0;
double shellSeconds = 0;
double parseCpuSeconds = 0;
double shellCpuSeconds = 0;
double unindexedCpuSeconds = 0;
std::vector<double> roundRatios;  // processor time, parse / shell, per round

double childCpu() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double threadCpu() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", error);
        std::exit(1);
    }
}

// An iOS 14+ layout with the indexes the phone's own database has (or,
// with `withIndex` false, without the attributes index).
void generate(const QString& path, bool withIndex) {
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    exec(db, R"(
CREATE TABLE ZASSET (Z_PK INTEGER PRIMARY KEY, ZFILENAME VARCHAR, ZDIRECTORY VARCHAR,
  ZHIDDEN INTEGER, ZFAVORITE INTEGER, ZTRASHEDSTATE INTEGER, ZDATECREATED TIMESTAMP,
  ZWIDTH INTEGER, ZHEIGHT INTEGER, ZDURATION FLOAT, ZLATITUDE FLOAT, ZLONGITUDE FLOAT,
  ZKIND INTEGER, ZUNIFORMTYPEIDENTIFIER VARCHAR);
CREATE TABLE ZADDITIONALASSETATTRIBUTES (Z_PK INTEGER PRIMARY KEY, ZASSET INTEGER,
  ZORIGINALFILESIZE INTEGER);
CREATE TABLE ZGENERICALBUM (Z_PK INTEGER PRIMARY KEY, ZTITLE VARCHAR, ZKIND INTEGER,
  ZTRASHEDSTATE INTEGER);
CREATE TABLE Z_28ASSETS (Z_28ALBUMS INTEGER, Z_3ASSETS INTEGER, Z_FOK_3ASSETS INTEGER,
  PRIMARY KEY (Z_28ALBUMS, Z_3ASSETS));
BEGIN;
)");
    if (withIndex)
        exec(db, "CREATE INDEX ZADDITIONALASSETATTRIBUTES_ZASSET_INDEX ON ZADDITIONALASSETATTRIBUTES (ZASSET);");
    std::mt19937 rng(42);
    sqlite3_stmt* asset = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO ZASSET VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &asset, nullptr);
    sqlite3_stmt* attr = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO ZADDITIONALASSETATTRIBUTES VALUES (?,?,?)", -1, &attr, nullptr);
    sqlite3_stmt* member = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO Z_28ASSETS VALUES (?,?,?)", -1, &member, nullptr);
    for (int pk = 1; pk <= kAssets; ++pk) {
        const bool video = rng() % 10 == 0;
        const std::string name = "IMG_" + std::to_string(pk) + (video ? ".MOV" : ".HEIC");
        const std::string dir = "DCIM/" + std::to_string(100 + pk % 100) + "APPLE";
        sqlite3_bind_int(asset, 1, pk);
        sqlite3_bind_text(asset, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(asset, 3, dir.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(asset, 4, rng() % 100 == 0);
        sqlite3_bind_int(asset, 5, rng() % 20 == 0);
        sqlite3_bind_int(asset, 6, rng() % 50 == 0);
        sqlite3_bind_double(asset, 7, 600000000.0 + (rng() % 100000000) + 0.123);
        sqlite3_bind_int(asset, 8, 4032);
        sqlite3_bind_int(asset, 9, 3024);
        if (video)
            sqlite3_bind_double(asset, 10, (rng() % 60000) / 1000.0);
        else
            sqlite3_bind_null(asset, 10);
        const bool located = rng() % 2 == 0;
        sqlite3_bind_double(asset, 11, located ? 35.0 + (rng() % 1000) / 1000.0 : -180.0);
        sqlite3_bind_double(asset, 12, located ? 51.0 + (rng() % 1000) / 1000.0 : -180.0);
        sqlite3_bind_int(asset, 13, video ? 1 : 0);
        sqlite3_bind_text(asset, 14, video ? "com.apple.quicktime-movie" : "public.heic", -1, SQLITE_STATIC);
        sqlite3_step(asset);
        sqlite3_reset(asset);
        sqlite3_bind_int(attr, 1, pk);
        sqlite3_bind_int(attr, 2, pk);
        sqlite3_bind_int64(attr, 3, 1000000 + rng() % 5000000);
        sqlite3_step(attr);
        sqlite3_reset(attr);
        for (int k = 0; k < 2; ++k) {  // each asset in up to two albums
            sqlite3_bind_int(member, 1, 1000 + static_cast<int>(rng() % kAlbums));
            sqlite3_bind_int(member, 2, pk);
            sqlite3_bind_int(member, 3, pk);
            sqlite3_step(member);
            sqlite3_reset(member);
        }
    }
    sqlite3_finalize(asset);
    sqlite3_finalize(attr);
    sqlite3_finalize(member);
    sqlite3_stmt* album = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO ZGENERICALBUM VALUES (?,?,?,0)", -1, &album, nullptr);
    for (int i = 0; i < kAlbums; ++i) {
        const std::string title = "Album " + std::to_string(i);
        sqlite3_bind_int(album, 1, 1000 + i);
        sqlite3_bind_text(album, 2, title.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(album, 3, i % 4 == 0 ? 1505 : 2);
        sqlite3_step(album);
        sqlite3_reset(album);
    }
    sqlite3_finalize(album);
    exec(db, "COMMIT;");
    sqlite3_close(db);
}

// The statements the reader runs on this database, for the shell.
const char* kStatements = R"(SELECT name FROM sqlite_master WHERE type='table';
PRAGMA table_info("ZASSET");
PRAGMA table_info("ZADDITIONALASSETATTRIBUTES");
        SELECT a.Z_PK AS pk,
               a.ZFILENAME AS filename,
               ZDIRECTORY AS directory,
               ZHIDDEN AS hidden,
               ZFAVORITE AS favorite,
               ZTRASHEDSTATE AS trashed,
               ZDATECREATED AS created,
               ZWIDTH AS width,
               ZHEIGHT AS height,
               ZDURATION AS duration,
               ZLATITUDE AS lat,
               ZLONGITUDE AS lon,
               ZKIND AS kind,
               ZUNIFORMTYPEIDENTIFIER AS uti
               , (SELECT ZORIGINALFILESIZE FROM ZADDITIONALASSETATTRIBUTES x WHERE x.ZASSET = a.Z_PK) AS fsize
        FROM ZASSET a
        WHERE a.ZFILENAME IS NOT NULL
      ;
PRAGMA table_info("Z_28ASSETS");
SELECT "Z_28ALBUMS" AS al, "Z_3ASSETS" AS asset FROM "Z_28ASSETS";
PRAGMA table_info("ZGENERICALBUM");
SELECT Z_PK AS pk, ZTITLE AS title, ZKIND AS kind, ZTRASHEDSTATE AS trashed FROM ZGENERICALBUM;
)";

void setUp() {
    if (workDir)
        return;
    workDir = new corvane::ScratchDir;
    dbPath = workDir->filePath(QStringLiteral("Photos.sqlite"));
    unindexedPath = workDir->filePath(QStringLiteral("Unindexed.sqlite"));
    statementsPath = workDir->filePath(QStringLiteral("statements.sql"));
    generate(dbPath, true);
    generate(unindexedPath, false);
    QFile statements(statementsPath);
    statements.open(QIODevice::WriteOnly);
    statements.write(kStatements);
}

// Parses `path` once: adds wall and processor seconds (the result's
// destruction not counted) and checks the asset count.
void timeParse(benchmark::State& state, const QString& path, double& wall, double& cpu) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = threadCpu();
    const corvane::PhotoDatabase db = corvane::PhotosDbParser().parse(path);
    cpu += threadCpu() - cpuStart;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (db.assets.size() != kAssets)
        state.SkipWithError("wrong asset count");
    benchmark::DoNotOptimize(db.albums.size());
}

// The parser adds the missing index to its working copy, so every round
// starts from a fresh copy (the copying is not timed).
void BM_ParseWithoutIndex(benchmark::State& state) {
    setUp();
    const QString copy = workDir->filePath(QStringLiteral("UnindexedCopy.sqlite"));
    double total = 0;
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(copy);
        QFile::copy(unindexedPath, copy);
        state.ResumeTiming();
        timeParse(state, copy, total, cpu);
    }
    unindexedCpuSeconds = cpu / static_cast<double>(state.iterations());
    state.counters["cpu_ms"] = unindexedCpuSeconds * 1000;
}

// One run of the sqlite3 shell over the statements: adds wall and processor
// seconds.
void timeShell(benchmark::State& state, double& wall, double& cpu) {
    QProcess shell;
    shell.setStandardInputFile(statementsPath);
    shell.setStandardOutputFile(QProcess::nullDevice());
    const double cpuStart = childCpu();
    const auto start = std::chrono::steady_clock::now();
    shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), dbPath});
    shell.waitForFinished(-1);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu += childCpu() - cpuStart;
    if (shell.exitCode() != 0)
        state.SkipWithError("sqlite3 failed");
}

// Rounds of one shell run and one parse, so that both meet the same load on
// a shared machine. The reported time is the parse's.
void BM_ParseBesideShell(benchmark::State& state) {
    setUp();
    double shellWall = 0, shellCpu = 0, parseWall = 0, parseCpu = 0;
    for (auto _ : state) {
        double roundShell = 0, roundParse = 0;
        timeShell(state, shellWall, roundShell);
        const double before = parseWall;
        timeParse(state, dbPath, parseWall, roundParse);
        state.SetIterationTime(parseWall - before);
        shellCpu += roundShell;
        parseCpu += roundParse;
        roundRatios.push_back(roundParse / roundShell);
    }
    const auto n = static_cast<double>(state.iterations());
    shellSeconds = shellWall / n;
    shellCpuSeconds = shellCpu / n;
    parseSeconds = parseWall / n;
    parseCpuSeconds = parseCpu / n;
    state.counters["shell_ms"] = shellSeconds * 1000;
    state.counters["shell_cpu_ms"] = shellCpuSeconds * 1000;
    state.counters["parse_cpu_ms"] = parseCpuSeconds * 1000;
}

BENCHMARK(BM_ParseBesideShell)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(BM_ParseWithoutIndex)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (parseSeconds > 0 && shellSeconds > 0) {
        std::printf("parse / sqlite3 shell = %.3f wall (target <= 1.5), %.3f processor\n",
                    parseSeconds / shellSeconds, parseCpuSeconds / shellCpuSeconds);
        std::sort(roundRatios.begin(), roundRatios.end());
        std::printf("processor ratio per round: min %.3f, median %.3f, max %.3f\n", roundRatios.front(),
                    roundRatios[roundRatios.size() / 2], roundRatios.back());
    }
    if (parseCpuSeconds > 0 && unindexedCpuSeconds > 0)
        std::printf("parse without the attributes index / with it = %.3f processor\n",
                    unindexedCpuSeconds / parseCpuSeconds);
    delete workDir;
    return 0;
}

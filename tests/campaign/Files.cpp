/*
 * Builds the programming files a campaign job downloads, with contents drawn from the seed's
 * generator, and records beside each file the bytes the host should place in each chip area, keyed
 * by area number. Record files take the shipped sample's records and give each binary record fresh
 * random bytes. Raw files are random even-length dumps, and Sip files come from the test support
 * writer. RefusedFile and RefusedDownloadArgs derive the files and arguments that a download
 * should refuse.
 */
#include "tests/campaign/Files.h"

#include "platform/archive.h"
#include "platform/paths.h"
#include "tessaro/core/MemRecord.h"
#include "tests/support/damaged_record_files.h"
#include "tests/support/sip_file.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

namespace campaign {

namespace {

namespace fs = std::filesystem;

// Deleter for the unique_ptr below, so every early return closes the file; unique_ptr never calls
// it for a null pointer.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Each byte is the low eight bits of one draw, so n bytes use n draws and the same seed gives the
// same bytes.
Bytes RandomBytes(std::size_t n, std::mt19937_64& random) {
    Bytes bytes(n);
    for (BYTE& b : bytes)
        b = static_cast<BYTE>(random());
    return bytes;
}

// Reads until Serialize returns false; a file that cannot be opened, or any record that fails its
// checksum, fails the whole read.
std::optional<std::vector<CMemRecord>> ReadRecords(const fs::path& path) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return std::nullopt;
    platform::CArchive ar(file.get(), platform::CArchive::load);
    std::vector<CMemRecord> records;
    for (CMemRecord record; record.Serialize(ar);) {
        if (!record.CheckSumCheck())
            return std::nullopt;
        records.push_back(record);
    }
    return records;
}

// Succeeds only if every record serializes and the final flush succeeds.
bool WriteRecords(const fs::path& path, std::vector<CMemRecord>& records) {
    File file(std::fopen(path.c_str(), "wb"));
    if (!file)
        return false;
    platform::CArchive ar(file.get(), platform::CArchive::store);
    for (CMemRecord& record : records)
        if (!record.Serialize(ar))
            return false;
    return ar.Flush();
}

// Where a data record's bytes land, as the host places them: the data area, or
// the code area at the record's word address; the option record is the host's
// to shape and is left out.
void Place(const Job& job, DWORD address, const Bytes& bytes, FileAreas& areas) {
    // The option record is placed nowhere, so its area stays out of the expected bytes.
    if (address == job.optionAddress)
        return;
    const bool data = address == job.dataAddress;
    // Data bytes go to area 2 from offset 0; code goes to area 0 at twice the word address, e.g.
    // 16 bytes at address 0x100 fill 0x200 to 0x20F, and any gap before them is zero.
    Bytes& area = areas[data ? BYTE{2} : BYTE{0}];
    const std::size_t at = data ? 0 : 2 * static_cast<std::size_t>(address);
    if (area.size() < at + bytes.size())
        area.resize(at + bytes.size(), 0x00);
    std::copy(bytes.begin(), bytes.end(), area.begin() + static_cast<long>(at));
}

std::optional<ProgrammingFile> MakeRecordFile(const Job& job, const fs::path& path, std::mt19937_64& random) {
    auto records = ReadRecords(platform::ProgramFolder() / "samples" / job.sample);
    if (!records)
        return std::nullopt;
    ProgrammingFile file{path, {}};
    for (CMemRecord& record : *records) {
        if (record.GetRecType() != REC_BIN)
            continue;
        CBinRecord bin;
        bin.Copy(record);
        const DWORD address = bin.GetAddr();
        // Only the option record keeps the sample's bytes; the copy back into `record` makes the
        // written file match what Place records.
        if (address != job.optionAddress) {
            const Bytes fresh = RandomBytes(bin.GetLen(), random);
            bin.SetBinData(address, fresh.data(), static_cast<WORD>(fresh.size()));
            record.Copy(bin);
        }
        Place(job, address, Bytes(bin.GetBuf(), bin.GetBuf() + bin.GetLen()), file.areas);
    }
    // Non-binary records are written back unchanged, in their original order.
    if (!WriteRecords(path, *records))
        return std::nullopt;
    return file;
}

std::optional<ProgrammingFile> MakeRawFile(const fs::path& path, std::mt19937_64& random) {
    // An even byte count from 16 to 8192.
    const std::size_t length = 2 * std::uniform_int_distribution<std::size_t>(8, 4096)(random);
    ProgrammingFile file{path, {{BYTE{0}, RandomBytes(length, random)}}};
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.areas[0].data()), static_cast<std::streamsize>(length));
    if (!out.flush())
        return std::nullopt;
    return file;
}

// The sample with a master code drawn for the seed; the slave chip gets the slave's
// shipped code.
std::optional<ProgrammingFile> MakeSipFile(const fs::path& path, std::mt19937_64& random) {
    const fs::path program = platform::ProgramFolder();
    const auto seed = std::uniform_int_distribution<std::uint32_t>()(random);
    const auto sip = quillon_test::WriteSipFile(program, path, seed);
    const Bytes slave = quillon_test::SlaveCode(program);
    // The file is usable only if both the sip file and the slave code came out.
    if (!sip || slave.empty())
        return std::nullopt;
    return ProgrammingFile{path, {{BYTE{0}, sip->masterCode}, {BYTE{kSlaveArea}, slave}}};
}

} // namespace

std::optional<ProgrammingFile> MakeProgrammingFile(const Job& job, const fs::path& folder,
                                                   std::mt19937_64& random, const std::string& stem) {
    // With no stem, the file is named after the IC.
    const fs::path path = folder / ((stem.empty() ? std::string(job.ic) : stem) + job.extension);
    switch (job.form) {
    case FileForm::Record:
        return MakeRecordFile(job, path, random);
    case FileForm::Raw:
        return MakeRawFile(path, random);
    case FileForm::Sip:
        return MakeSipFile(path, random);
    }
    // Reached only for a form outside the three cases.
    return std::nullopt;
}

fs::path RefusedFile(const fs::path& file, Refusal refusal) {
    const std::string stem = file.stem().string();
    switch (refusal) {
    case Refusal::MissingFile:
        return file.parent_path() / (stem + "-missing" + file.extension().string());
    // Same bytes under a .txt name; a failed copy is not reported.
    case Refusal::WrongType: {
        const fs::path copy = file.parent_path() / (stem + ".txt");
        std::error_code ec;
        fs::copy_file(file, copy, fs::copy_options::overwrite_existing, ec);
        return copy;
    }
    case Refusal::DamagedFile: {
        const fs::path damaged = file.parent_path() / (stem + "-damaged" + file.extension().string());
        std::ifstream in(file, std::ios::binary);
        const std::string whole{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // Writes the variant that the support library names WrongChecksum.
        for (const quillon_test::DamagedFile& d : quillon_test::DamagedFilesFrom(whole))
            if (d.name == "WrongChecksum")
                std::ofstream(damaged, std::ios::binary) << d.bytes;
        return damaged;
    }
    // The remaining refusals keep the good file; their fault is in the arguments.
    default:
        return file;
    }
}

std::vector<std::string> RefusedDownloadArgs(const Job& job, const fs::path& file, Refusal refusal) {
    std::vector<std::string> args{"-D", "/F" + RefusedFile(file, refusal).string()};
    // WrongPackage names an unknown package and NoPackage omits /K entirely.
    if (refusal == Refusal::WrongPackage)
        args.push_back("/K8SOPX"); // a package none of the campaign's ICs comes in
    else if (refusal != Refusal::NoPackage)
        args.push_back(std::string("/K") + job.package);
    if (job.form == FileForm::Raw)
        args.push_back(std::string("/M") + job.ic);
    return args;
}

std::optional<std::vector<ProgrammingFile>> MakeFilesAAndB(const Job& job, const fs::path& folder,
                                                           std::mt19937_64& random) {
    std::vector<ProgrammingFile> files;
    // A is drawn before B from the same generator, and if either fails, no files are returned.
    for (const char* stem : {"A", "B"}) {
        auto file = MakeProgrammingFile(job, folder, random, stem);
        if (!file)
            return std::nullopt;
        files.push_back(std::move(*file));
    }
    return files;
}

} // namespace campaign

// Records of programming files (.OTP, .MTP, .BTP, .PND, bootloader and option
// files): type byte, little-endian length L (payload + checksum byte), payload,
// and a checksum that makes the byte sum of the whole record zero.
#pragma once

#include "platform/archive.h"
#include "platform/wintypes.h"

#include <span>
#include <vector>

// Record types.
inline constexpr BYTE REC_BIN = 0x65;
inline constexpr BYTE REC_HEAD = 0xC0;
inline constexpr BYTE REC_COMENT = 0x88;
inline constexpr BYTE REC_OPTHEAD = 0x48;
inline constexpr BYTE REC_BDYOPT = 0x50;

// Chip-information entry kinds (low byte of the entry's address).
inline constexpr BYTE CHIPINFO_PID = 0x10;
inline constexpr BYTE CHIPINFO_OID = 0x11;
inline constexpr BYTE CHIPINFO_CODE_LOW = 0x12;
inline constexpr BYTE CHIPINFO_CODE_HIGH = 0x13;
inline constexpr BYTE CHIPINFO_OPTION = 0x14;
inline constexpr DWORD CHIPINFO_ENTRY_LEN = 8;
inline constexpr DWORD CHIPINFO_ENTRIES = 5;

class CMemRecord {
public:
    CMemRecord();
    virtual ~CMemRecord() = default;
    CMemRecord(const CMemRecord& other) = default;
    CMemRecord& operator=(const CMemRecord& other) = default;

    // Replaces the record: type, L = n + 1, the n bytes and the checksum. 0 when
    // n + 1 does not fit the 16-bit length field.
    virtual BOOL SetRecData(BYTE type, WORD n, const BYTE* data);
    // Resizes the payload to n bytes (zero-filled, keeping the type and what of
    // the old payload fits). 0 when L would not fit 16 bits. The checksum is
    // recomputed when the record is written.
    virtual BOOL SetLen(DWORD n);
    // Length and start of the data the record type carries; 0 and null for a
    // record without a buffer or one too short for its type's fixed fields.
    virtual DWORD GetLen() const;
    virtual BYTE* GetBuf();

    BYTE GetRecType() const;
    void SetRecType(BYTE type);
    void UpDateCheckSum();
    // 1 when the record is whole, its fields fit its length, and its byte sum is 0.
    BOOL CheckSumCheck() const;
    BOOL Copy(const CMemRecord& other);

    // Storing: recomputes the checksum and writes the raw record (0 on a write
    // failure). Loading: reads one record; 0 only at the end of the file, where no
    // byte is left. A record cut short by the end of the file, or whose length field
    // is 0 (no room for its checksum), is returned (1) but fails CheckSumCheck.
    BOOL Serialize(platform::CArchive& ar);

    // The whole raw record (L + 3 bytes).
    std::span<const BYTE> Raw() const { return m_pMemBuf; }
    DWORD GetMemLen() const { return static_cast<DWORD>(m_pMemBuf.size()); }

protected:
    // The stored length field L.
    DWORD StoredLen() const;
    // The payload (L − 1 bytes), empty when the record holds none.
    std::span<BYTE> Payload();
    std::span<const BYTE> Payload() const;
    // Makes the record `payloadLen` payload bytes long, zero-filled, keeping the
    // type and `keep` leading payload bytes. False when L would not fit 16 bits.
    bool Resize(DWORD payloadLen, DWORD keep);

    std::vector<BYTE> m_pMemBuf; // the raw record; its size is the record length
    bool m_bShort = false;       // damaged where it was read (cut short, or a length of 0): no payload
};

class CBinRecord : public CMemRecord {
public:
    // Type 0x65, L = n + 5: the address, the data, the checksum. 0 when L would not fit.
    BOOL SetBinData(DWORD address, const BYTE* data, WORD n);
    DWORD GetAddr() const;
    BOOL SetLen(DWORD n) override;
    DWORD GetLen() const override;
    BYTE* GetBuf() override;
};

struct _stCHIPINFO {
    int bEnable = 0;
    DWORD dwOffset = 0;
    WORD wMask = 0;
    WORD wValue = 0;
};

class CHeadRecord : public CMemRecord {
public:
    CHeadRecord();

    // Builds the head record: PID value, format 1, and the five chip-information
    // entries, each taken whole from `chipInfo` when it has an entry of that kind.
    BOOL MakeHeadRecord(const BYTE* chipInfo, DWORD chipInfoLen, WORD pid, WORD oid, DWORD codeSize,
                        DWORD optionSize, DWORD optionAddress);
    // For a head record of format 1: a copy of the chip information (payload from
    // offset 4) and the decoded PID, OID and option size. 0 for any other record.
    BOOL GetChipInfo(std::vector<BYTE>& chipInfo);
    BOOL GetChipInfo(std::vector<BYTE>& chipInfo, DWORD& length);
    // Sets the value of every PID and OID entry of a chip-information buffer.
    static void ModifyChipInChipInfo(BYTE* chipInfo, DWORD length, WORD pid, WORD oid);

    WORD m_wPID = 0;
    WORD m_wOID = 0;
    WORD m_wSizeOfOpt = 0;
    _stCHIPINFO stChipInfo[CHIPINFO_ENTRIES] = {};

private:
    void DecodeChipInfo(const BYTE* chipInfo, DWORD length);
};

class CComentRecord : public CMemRecord {
public:
    using CMemRecord::SetRecData;
    // Type 0x88, L = n + 3: 0, the class, the text. 0 when L would not fit.
    BOOL SetRecData(BYTE cls, WORD n, const BYTE* text) override;
    BYTE GetClass() const;
    DWORD GetLen() const override;
    BYTE* GetBuf() override;
};

class COptheadRecord : public CMemRecord {
public:
    using CMemRecord::SetRecData;
    // Type 0x48, L = n + 2: the count n, the data. 0 when n does not fit its count byte.
    virtual BOOL SetRecData(WORD n, const BYTE* data);
    DWORD GetLen() const override;
    BYTE* GetBuf() override;
};

class CBdyoptRecord : public CMemRecord {
public:
    using CMemRecord::SetRecData;
    // Type 0x50, L = n + 7: 0 (u32), n (u16), the data. 0 when L would not fit.
    virtual BOOL SetRecData(WORD n, const BYTE* data);
    DWORD GetLen() const override;
    BYTE* GetBuf() override;
};

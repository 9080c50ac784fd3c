#include "engine/sound/RecordSound.h"

CRecordSound::CRecordSound() : m_format(WaveFormat::PcmMono(kSoundSampleRate, 8)) {}

CRecordSound::~CRecordSound() {
    // Normally the thread's end has closed the input; a thread that never ran has it here.
    if (m_in) {
        m_in->Reset();
        m_in->Close();
        m_in.reset();
    }
    for (WaveBlock* b : m_filled) FreeWaveBlock(b);
}

void CRecordSound::OnThreadMessage(const ThreadMsg& msg) {
    switch (msg.message) {
        case WM_REC_START: OnStart(); break;
        case WM_REC_STOP: OnStop(); break;
        case MM_WIM_DATA: OnWimData(); break;
        case WM_REC_SET_MONITOR: m_pMonitor = reinterpret_cast<CPlaySound*>(msg.lParam); break;
        case WM_REC_SET_WRITER: m_pWriter = reinterpret_cast<CWriteSoundFile*>(msg.lParam); break;
        case WM_REC_QUIT:
            OnStop();
            EndLoop();
            break;
        default: break;
    }
}

int CRecordSound::ExitInstance() {
    OnStop();
    if (m_in) {
        m_in->Reset();
        m_in->Close();
        m_in.reset();
    }
    std::lock_guard<std::mutex> lock(m_filledMutex);
    for (WaveBlock* b : m_filled) FreeWaveBlock(b);
    m_filled.clear();
    return 0;
}

WaveBlock* CRecordSound::NewBuffer() const { return NewWaveBlock(m_format.blockAlign * kBufferFrames); }

void CRecordSound::QueueBuffer() {
    WaveBlock* b = NewBuffer();
    if (!m_in || !m_in->AddBuffer(b).Ok()) FreeWaveBlock(b);
}

void CRecordSound::OnStart() {
    if (m_bRecording) return;
    auto done = [this](WaveBlock* b) {
        {
            std::lock_guard<std::mutex> lock(m_filledMutex);
            m_filled.push_back(b);
        }
        PostThreadMessage(MM_WIM_DATA);
    };
    SoundResult r = Device()->OpenInput(m_format, done, m_in);
    if (!r.Ok()) {
        m_in.reset();
        ReportDeviceError("WAVEIN", r);
        return;
    }
    for (int i = 0; i < kBufferCount; ++i) QueueBuffer();
    r = m_in->Start();
    if (!r.Ok()) {
        // Nothing was recorded: give the device up again, so that the next start can open it.
        m_in->Reset();
        m_in->Close();
        m_in.reset();
        OnWimData();
        ReportDeviceError("WAVEIN", r);
        return;
    }
    DeviceOpened();
    m_bRecording = true;
    if (CPlaySound* monitor = m_pMonitor.load()) monitor->PostThreadMessage(WM_WAVEOUT_OPEN);
    if (CWriteSoundFile* writer = m_pWriter.load()) {
        WavCreateRecord* record = NewWavCreateRecord(m_strFilePath, m_format);
        if (record && !writer->PostThreadMessage(WM_WAVFILE_CREATE, 0, reinterpret_cast<LPARAM>(record)))
            delete record;
    }
}

void CRecordSound::OnWimData() {
    for (;;) {
        WaveBlock* b = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_filledMutex);
            if (m_filled.empty()) return;
            b = m_filled.front();
            m_filled.pop_front();
        }
        HandleFilled(b);
    }
}

void CRecordSound::HandleFilled(WaveBlock* block) {
    const uint32_t recorded = block->bytesRecorded <= block->bufferLength ? block->bytesRecorded : block->bufferLength;
    ProcessBuffer(block->data, recorded / 2);
    // Only the recorded bytes travel on: a partly filled last buffer must not add
    // the rest of its buffer to the file.
    if (CWriteSoundFile* writer = m_pWriter.load(); writer && recorded > 0) {
        WaveBlock* copy = CopyWaveBlock(*block, recorded);
        if (!writer->PostThreadMessage(WM_WAVFILE_WRITE, 0, reinterpret_cast<LPARAM>(copy))) FreeWaveBlock(copy);
    }
    CPlaySound* monitor = m_pMonitor.load();
    if (monitor && recorded > 0) {
        block->bufferLength = recorded;
        block->bytesRecorded = 0;
        // The monitor takes no slots for these; its give-backs past the maximum are void.
        if (!monitor->PostThreadMessage(WM_WAVEOUT_WRITE, 0, reinterpret_cast<LPARAM>(block))) FreeWaveBlock(block);
    } else {
        FreeWaveBlock(block);
    }
    if (m_bRecording) QueueBuffer();
}

void CRecordSound::OnStop() {
    if (!m_bRecording || !m_in) return;
    const bool stopped = m_in->Stop().Ok();
    const bool reset = m_in->Reset().Ok();
    if (stopped && reset) m_bRecording = false;
    Settle();
    // Every buffer the device gave back, the partly filled last one among them,
    // goes to the writer before the writer is told to close the file.
    OnWimData();
    if (stopped && reset) {
        m_in->Close();
        m_in.reset();
    }
    if (CPlaySound* monitor = m_pMonitor.load()) monitor->PostThreadMessage(WM_WAVEOUT_CLOSE);
    if (CWriteSoundFile* writer = m_pWriter.load()) writer->PostThreadMessage(WM_WAVFILE_CLOSE);
}

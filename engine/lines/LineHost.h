// What a telephone line needs from the program around it, and nothing more:
// the recording writer and the play-file store (its file writes and reads, done
// off the line's lock), the finished-recording queue, the dialling settings,
// whether a notification run is active, and the current job folder.
//
// The application object (CEngineApp) implements it; a line reaches it only
// through this interface, so the lines never depend on the application.
#pragma once
#include <string>

#include "engine/calls/DiallingSettings.h"
#include "engine/lines/BaseRec.h"
#include "engine/lines/LockedQueue.h"

class CPlayFileStore;
class CRecordFileWriter;

class CLineHost {
public:
    virtual ~CLineHost() = default;

    // The writer of the lines' recording files, and the store of their play files.
    virtual CRecordFileWriter& RecordWriter() = 0;
    virtual CPlayFileStore& PlayFiles() = 0;
    // Where a finished recording's row goes (never limited, so none is dropped).
    virtual CLockedQueue<CBaseRec>& FinishedRecords() = 0;
    // The dialling settings (a copy).
    virtual DiallingSettings Dialling() const = 0;
    // A notification run is active (notification lines then take rings and get no warnings).
    virtual bool NotifyRunActive() const = 0;
    // The folder of the current notification job (answer recordings go to its "ZVUK").
    virtual std::string JobFolder() const = 0;
};

// The host of lines that were given none: the installed application object.
CLineHost& InstalledLineHost();

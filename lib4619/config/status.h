/* The status setters: each writes one field of the run-time status record
 * (StatusInfo, section 11 of the configuration store) and, when the field
 * really changed, announces it to every process as a class-64 event whose
 * first word is the field's ConfigEventCode (cfgmgr.h) and whose second is
 * the new value. A value equal to the stored one is neither written nor
 * announced.
 *
 * Results: 1, or 0 when the store cannot be attached or the status section
 * cannot be locked or unlocked (nothing is announced then). A failed
 * announcement is not reported. The setters that tell the wireless library
 * do so first, whatever then happens to the store. */
#ifndef LIB4619_CONFIG_STATUS_H
#define LIB4619_CONFIG_STATUS_H

#include "lib4619/common/api.h"
#include "lib4619/config/settings.h"

L4619_BEGIN_DECLS

/* Takes the 11 TFTP status words of s; any change announces code 14 alone. */
L4619_API int setTftpStatus(const StatusInfo *s) L4619_NOEXCEPT;
/* Takes the load server address of s; never compared nor announced. */
L4619_API int setLoadServerStatus(const StatusInfo *s) L4619_NOEXCEPT;
/* Stores the selected profile (-1: none, which is logged) and, when details
 * is given, the 4 detail words it points at. A new profile announces code 15
 * with the profile and the first n words of details (which then holds at
 * least n words); an announcement of more than 20 words is not sent. */
L4619_API int setSelectedProfileStatus(int profile, const int *details, int n) L4619_NOEXCEPT;

/* Status flags (code 19 with the whole flags word): non-zero sets, 0 clears. */
L4619_API int setCallStateStatus(int value) L4619_NOEXCEPT; /* tells the wireless library first */
L4619_API int setRTPOutStatus(int value) L4619_NOEXCEPT;
L4619_API int setRTPInStatus(int value) L4619_NOEXCEPT;
L4619_API int setVADStatus(int value) L4619_NOEXCEPT; /* tells the wireless library first */
L4619_API int setMulticastStatus(int value) L4619_NOEXCEPT;

/* Plain fields, announced with their own codes (20 to 36). */
L4619_API int setRTPStreamsStatus(int value) L4619_NOEXCEPT;
L4619_API int setDSPChannelsStatus(int value) L4619_NOEXCEPT;
L4619_API int setUIActiveStatus(int value) L4619_NOEXCEPT; /* tells the wireless library first */
L4619_API int setTOSValueStatus(int value) L4619_NOEXCEPT;
L4619_API int setDSPActiveStatus(int value) L4619_NOEXCEPT;
L4619_API int setDTIMPeriodStatus(int value) L4619_NOEXCEPT;
L4619_API int setPreserveSyslogStatus(int value) L4619_NOEXCEPT;
L4619_API int setSignalStrengthStatus(int value) L4619_NOEXCEPT;
L4619_API int setCfgDecryptStatus(int value) L4619_NOEXCEPT;
L4619_API int setTryRoamingStatus(int value) L4619_NOEXCEPT;

/* The access point's name, cut to 63 characters; a new name announces code
 * 29 alone. */
L4619_API int setAPNameStatus(const char *name) L4619_NOEXCEPT;

/* Bits of the DPM-disable mask (code 26 with the whole mask): non-zero sets,
 * 0 clears. */
L4619_API int setCertGenerationStatus(int on) L4619_NOEXCEPT;
L4619_API int setFirmwareUpdateStatus(int on) L4619_NOEXCEPT;
L4619_API int setDPMInitStatus(int on) L4619_NOEXCEPT;
L4619_API int setDPMPACProvisionStatus(int on) L4619_NOEXCEPT;

/* The LED word pair index (0..7; 0 for any other); never announced. */
L4619_API int setLEDStatusInfo(int index, int first, int second) L4619_NOEXCEPT;

L4619_END_DECLS

#endif

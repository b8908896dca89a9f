function labels = column_labels(mode, kind)
%COLUMN_LABELS  Labels of the correlation columns of a mode and kind,
%   from the channels of kv.device.facts' mode table: chAxchB is
%   <nA(t) nB(t+tau)>, channel B delayed. Kind 'pie' (korvane_correlate's
%   pulsed interleaved excitation) has the columns of kv.correlate.pie_kind.
if strcmp(kind, 'pie')
  kind = kv.correlate.pie_kind(mode);   % PIE: the windows' cross-correlations
end
row = kv.device.mode_of(mode);
labels = kv.result.label_of(row.channels.(kind));

function labels = column_labels(mode, kind)
%COLUMN_LABELS  Labels of the correlation columns of a mode and kind:
%   chAxchB is <nA(t) nB(t+tau)>, channel B delayed.
switch [mode '/' kind]
  case 'single/auto'
    labels = {'ch1xch1'};
  case 'single/cross'
    labels = {'ch1xch2'};
  case 'dual/auto'
    labels = {'ch1xch1', 'ch2xch2'};
  case 'dual/cross'
    labels = {'ch1xch2', 'ch2xch1'};
  case 'quad/auto'
    labels = {'ch1xch1', 'ch2xch2', 'ch1xch2', 'ch2xch1'};
  case 'quad/cross'
    labels = {'ch1xch2', 'ch2xch1', 'ch1xch1', 'ch2xch2'};
end

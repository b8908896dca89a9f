function s = begin(caller, opts)
%BEGIN  Sets the correlator up in the options' mode and returns the
%   measurement (a kv.measure.Session) that the readouts of caller grow.
s = kv.measure.Session(caller, opts);

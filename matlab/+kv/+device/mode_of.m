function row = mode_of(name)
%MODE_OF  The row of kv.device.facts().modes of the mode name ('single',
%   'dual' or 'quad'); [] for any other name.
device = kv.device.facts();
row = device.modes(strcmp({device.modes.name}, name));
if isempty(row)
  row = [];
end
